/*
 * One process-wide integer, read and replaced through two functions without locking.
 */
#include "platform/posix/input_descriptor.hpp"

namespace {

int descriptor = -1;

} // namespace

int inputDescriptor() { return descriptor; }

void setInputDescriptor(int fd) { descriptor = fd; }
