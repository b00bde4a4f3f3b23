#pragma once

// Carries out the conversion that conversionSettings describes and ends the
// process: status 0 after the completion text, status 1 after any error.
[[noreturn]] void runConversion();

// Ends the process after a fatal error whose message has been printed: closes
// the output, then the input, where open, removes an output image that the
// run created and could not finish, and exits with status 1.
[[noreturn]] void abortConversion();
