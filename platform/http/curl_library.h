// Whether libcurl, which the HTTP client loads on its first call (curl_binding.cpp), is there.
#pragma once

#include <string>

namespace zorvane::platform {

// Loads libcurl when no curl call has loaded it yet; true when it is loaded. False for the rest
// of the process when it could not be (not installed, or not the library it should be): every
// fetch then fails.
//   CurlLibraryLoaded() == true   (Debian package libcurl4 installed)
//   CurlLibraryLoaded() == false  (libcurl.so.4 missing: InternetOpenA gives nullptr)
[[nodiscard]] bool CurlLibraryLoaded();

// Test seam: the file name dlopen is given in place of "libcurl.so.4", so that a test can make
// the real loader fail. Takes effect only before the first curl call of the process.
void SetCurlLibraryForTesting(std::string file);

}  // namespace zorvane::platform
