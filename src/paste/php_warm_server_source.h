#pragma once
// The PHP side of the warm PHP server (PhpWarmServer): a fork server that
// loads once, then forks a child for each run it is handed.

namespace vorozo {

// The server's code, for "php -r". It needs the pcntl, posix and FFI
// extensions and ends with exit status 3 when one is missing.
const char *phpWarmServerSource();

}  // namespace vorozo
