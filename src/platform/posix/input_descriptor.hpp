#pragma once

// The descriptor of the open input file, or -1.
int inputDescriptor();
