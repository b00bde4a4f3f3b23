#!/usr/bin/env bash
# Shows that readme_in_step.sh finds each kind of gap it is there for, on a small pair of files:
# the pair as written is in step, a translated comment keeps it in step, and every change in the
# table below must make the check fail.
set -u
check=$(dirname "$0")/readme_in_step.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/en.md" <<'TEXT'
# tool

## Usage

```sh
tool in.mot out.bin /O   # replace without asking
```

### Messages

| message | meaning |
|---|---|
| the usage screen | Too few names. |
| `変換終了` | Done. |
| `チェックサムエラー` followed by `SUM:%04X` | A bad checksum. |

| status | meaning |
|---|---|
| 0 | Done. |
| 1 | Not done. |
TEXT

cat >"$work/ja.md" <<'TEXT'
# tool

## 使い方

```sh
tool in.mot out.bin /O   # 確認なしに置き換える
```

### メッセージ

| メッセージ | 意味 |
|---|---|
| 使い方の画面 | 名前が足りない。 |
| `変換終了` | 終わった。 |
| `チェックサムエラー` に続いて `SUM:%04X` | チェックサムの誤り。 |

| ステータス | 意味 |
|---|---|
| 0 | 終わった。 |
| 1 | 終わらなかった。 |
TEXT

failures=0
"$check" "$work/en.md" "$work/ja.md" >"$work/out" ||
  { echo "the pair as written is reported out of step:"; cat "$work/out"; failures=1; }

# Each line: what the change does, then the sed program applied to the Japanese file.
while IFS='|' read -r what program; do
  sed "$program" "$work/ja.md" >"$work/changed.md"
  if cmp -s "$work/ja.md" "$work/changed.md"; then
    echo "the change '$what' changed nothing in the Japanese file"
    failures=1
  elif "$check" "$work/en.md" "$work/changed.md" >"$work/out"; then
    echo "not found: $what"
    failures=1
  fi
done <<'CHANGES'
a heading missing|/^### メッセージ/d
a heading of another level|s/^### メッセージ/## メッセージ/
a command changed|s/out.bin \/O/out.bin/
a code block missing|/^```sh/,/^```$/d
a message row missing|/`変換終了`/d
a message changed|s/`変換終了`/`変換完了`/
the second message of a row missing|s/ に続いて `SUM:%04X`//
a text row missing|/^| 使い方の画面/d
an exit status missing|/^| 1 |/d
CHANGES

exit $failures
