#pragma once

// The descriptor of the open input file, or -1: kept here so that the other
// questions about files can compare a name with the input.
int inputDescriptor();

// Records fd, or -1 once the input is closed.
void setInputDescriptor(int fd);
