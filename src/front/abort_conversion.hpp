#pragma once

// Ends the process after a fatal error whose message has been printed: gives
// up the output image where it is open (discardOutputImage), closes the
// input, and exits with status 1.
[[noreturn]] void abortConversion();
