#pragma once

// The character that a Shift_JIS double-byte code stands for, as code page
// 932 maps it: the code is the lead byte times 256 plus the trail byte.
// Knows the characters of the console texts and no others; 0 for a code it
// does not know.
char16_t shiftJisCharacter(unsigned code);
