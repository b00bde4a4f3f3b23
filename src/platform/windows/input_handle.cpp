/*
 * Keeps one process-wide handle; setting another does not close the old one.
 */
#include "platform/windows/input_handle.hpp"

namespace {

HANDLE handleOfInput = INVALID_HANDLE_VALUE;

} // namespace

HANDLE inputHandle() { return handleOfInput; }

void setInputHandle(HANDLE handle) { handleOfInput = handle; }
