#pragma once

// Ends the process after a fatal error whose message has been printed: gives
// up the output file where it is open (discardImageFile), closes the input,
// and exits with status 1.
[[noreturn]] void abortConversion();
