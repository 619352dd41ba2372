// libcurl, bound by name on first call, as the system routines of the HTTP client are: the
// program is not linked with libcurl, which would load it and the two dozen libraries it needs
// (TLS, Kerberos, LDAP, SSH, IDN and more) at every start, before the window can be shown, and
// keep them in memory for a program that may never fetch a page. The first call of any curl
// function loads libcurl; each function here forwards to libcurl's own, found by its name. When
// libcurl cannot be loaded, each gives its failure value (a null handle, CURLE_FAILED_INIT and
// the like) and the fetch fails as any fetch can; CurlLibraryLoaded tells that case apart.
//
// Here are the functions of libcurl that the HTTP client calls; one it starts to call is added
// here, or the link fails on its name.
#define CURL_DISABLE_TYPECHECK  // curl_easy_setopt and the like are functions here, not macros
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>
#include <utility>

#include "platform/http/curl_library.h"

namespace {

// The file dlopen looks for; only a test names another one, before the first call.
std::string& LibraryFile() {
  static std::string file = "libcurl.so.4";
  return file;
}

void* Library() {
  static void* const library = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_LOCAL);
  return library;
}

// libcurl's function `name`, or nullptr when libcurl or the function cannot be found.
template <typename Function>
Function Bind(const char* name) {
  void* library = Library();
  return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// The kind of value an option of curl_easy_setopt or curl_multi_setopt takes, which its number
// tells (curl.h: CURLOPTTYPE_*).
enum class OptionValue { kLong, kPointer, kFunction, kOffset };

OptionValue ValueOf(long option) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return OptionValue::kLong;
  if (option < CURLOPTTYPE_FUNCTIONPOINT) return OptionValue::kPointer;
  if (option < CURLOPTTYPE_OFF_T) return OptionValue::kFunction;
  if (option < CURLOPTTYPE_BLOB) return OptionValue::kOffset;
  return OptionValue::kPointer;  // struct curl_blob *
}

// Calls `bound(handle, option, value)` with the one value that follows `option` in `values`, read
// as the kind of value the option takes.
template <typename Result, typename Handle, typename Option>
Result PassOption(Result (*bound)(Handle, Option, ...), Handle handle, Option option,
                  va_list values) {
  switch (ValueOf(static_cast<long>(option))) {
    case OptionValue::kLong:
      return bound(handle, option, va_arg(values, long));
    case OptionValue::kFunction:
      return bound(handle, option, va_arg(values, void (*)()));
    case OptionValue::kOffset:
      return bound(handle, option, va_arg(values, curl_off_t));
    case OptionValue::kPointer:
      break;
  }
  return bound(handle, option, va_arg(values, void*));
}

}  // namespace

namespace zorvane::platform {

bool CurlLibraryLoaded() { return Library() != nullptr; }

void SetCurlLibraryForTesting(std::string file) { LibraryFile() = std::move(file); }

}  // namespace zorvane::platform

// A function that gives a value, and `failure` when it cannot be bound.
#define ZORVANE_FORWARD(Result, name, failure, parameters, arguments) \
  Result name parameters {                                            \
    static const auto bound = Bind<decltype(&name)>(#name);           \
    return bound != nullptr ? bound arguments : failure;              \
  }
// A function that gives nothing, and does nothing when it cannot be bound.
#define ZORVANE_FORWARD_VOID(name, parameters, arguments)   \
  void name parameters {                                    \
    static const auto bound = Bind<decltype(&name)>(#name); \
    if (bound != nullptr) bound arguments;                  \
  }

extern "C" {

// --- Global set-up and dates ------------------------------------------------------------------
ZORVANE_FORWARD(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
ZORVANE_FORWARD(time_t, curl_getdate, -1, (const char* p, const time_t* unused), (p, unused))
ZORVANE_FORWARD_VOID(curl_free, (void* p), (p))

// --- Easy handles --------------------------------------------------------------------------------
ZORVANE_FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
ZORVANE_FORWARD_VOID(curl_easy_cleanup, (CURL * curl), (curl))
ZORVANE_FORWARD(CURLcode, curl_easy_pause, CURLE_FAILED_INIT, (CURL * handle, int bitmask),
                (handle, bitmask))
ZORVANE_FORWARD(CURLHcode, curl_easy_header, CURLHE_NOT_BUILT_IN,
                (CURL * easy, const char* name, size_t index, unsigned int origin, int request,
                 struct curl_header** hout),
                (easy, name, index, origin, request, hout))

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  static const auto bound = Bind<decltype(&curl_easy_setopt)>("curl_easy_setopt");
  if (bound == nullptr) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, option);
  const CURLcode result = PassOption(bound, curl, option, values);
  va_end(values);
  return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static const auto bound = Bind<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
  if (bound == nullptr) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, info);
  void* const answer = va_arg(values, void*);  // every piece of information is written there
  va_end(values);
  return bound(curl, info, answer);
}

// --- Multi handles -------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
ZORVANE_FORWARD(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, CURL* curl_handle), (multi_handle, curl_handle))
ZORVANE_FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, CURL* curl_handle), (multi_handle, curl_handle))
ZORVANE_FORWARD(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, struct curl_waitfd extra_fds[], unsigned int extra_nfds,
                 int timeout_ms, int* ret),
                (multi_handle, extra_fds, extra_nfds, timeout_ms, ret))
ZORVANE_FORWARD(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, int* running_handles), (multi_handle, running_handles))
ZORVANE_FORWARD(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * multi_handle),
                (multi_handle))
ZORVANE_FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * multi_handle, int* msgs_in_queue),
                (multi_handle, msgs_in_queue))

// --- Shares --------------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLSH*, curl_share_init, nullptr, (void), ())
ZORVANE_FORWARD(CURLSHcode, curl_share_cleanup, CURLSHE_NOT_BUILT_IN, (CURLSH * share), (share))

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  static const auto bound = Bind<decltype(&curl_share_setopt)>("curl_share_setopt");
  if (bound == nullptr) return CURLSHE_NOT_BUILT_IN;
  va_list values;
  va_start(values, option);
  CURLSHcode result = CURLSHE_BAD_OPTION;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      result = bound(share, option, va_arg(values, int));  // a curl_lock_data
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      result = bound(share, option, va_arg(values, void (*)()));
      break;
    case CURLSHOPT_USERDATA:
      result = bound(share, option, va_arg(values, void*));
      break;
    default:
      break;
  }
  va_end(values);
  return result;
}

// --- Lists ---------------------------------------------------------------------------------------
ZORVANE_FORWARD(struct curl_slist*, curl_slist_append, nullptr,
                (struct curl_slist * list, const char* data), (list, data))
ZORVANE_FORWARD_VOID(curl_slist_free_all, (struct curl_slist * list), (list))

// --- URLs ----------------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLU*, curl_url, nullptr, (void), ())
ZORVANE_FORWARD_VOID(curl_url_cleanup, (CURLU * handle), (handle))
ZORVANE_FORWARD(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
                (CURLU * handle, CURLUPart what, char** part, unsigned int flags),
                (handle, what, part, flags))
ZORVANE_FORWARD(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
                (CURLU * handle, CURLUPart what, const char* part, unsigned int flags),
                (handle, what, part, flags))

}  // extern "C"
