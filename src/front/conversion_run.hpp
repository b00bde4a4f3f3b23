#pragma once

// Carries out the conversion that conversionSettings describes and ends the
// process: status 0 after the completion text, status 1 after any error.
[[noreturn]] void runConversion();

// Ends the process after a fatal error whose message has been printed: gives
// up the output image where it is open (discardOutputImage), closes the
// input, and exits with status 1.
[[noreturn]] void abortConversion();
