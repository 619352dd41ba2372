// libcurl, bound by name on first call, as the system routines of the HTTP client are: the
// program is not linked with libcurl, which would load it and the two dozen libraries it needs
// (TLS, Kerberos, LDAP, SSH, IDN and more) at every start, before the window can be shown, and
// keep them in memory for a program that may never fetch a page. The first call of any curl
// function loads libcurl; each function here forwards to libcurl's own, found by its name. When
// libcurl cannot be loaded, each gives its failure value (a null handle, CURLE_FAILED_INIT and
// the like) and the fetch fails as any fetch can.
//
// Every function of libcurl's interface is here but curl_formadd, whose open list of arguments
// cannot be passed on (it is deprecated; curl_mime_* takes its place).
#define CURL_DISABLE_TYPECHECK       // curl_easy_setopt and the like are functions here, not macros
#define CURL_DISABLE_DEPRECATION     // the deprecated functions are defined here as well
#define CURL_ALLOW_OLD_MULTI_SOCKET  // and curl_multi_socket is one, not a macro
#include <curl/curl.h>
#include <curl/mprintf.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

// The versioned name of libcurl's fourth interface; only this name is tried, and when it cannot be
// opened every function below gives its failure value.
constexpr const char* kLibrary = "libcurl.so.4";
// Given by the three *_strerror functions when they cannot be bound, so that code printing the
// reason for a failed call still gets a readable, non-null message.
constexpr const char* kNotLoaded = "libcurl could not be loaded";

// The handle of libcurl, opened on the first call only: a function-local static is initialised
// once even when threads race, and a failed dlopen is kept as nullptr rather than tried again.
void* Library() {
  // RTLD_NOW resolves all of libcurl's own references at load, so a missing dependency shows here
  // and not in the middle of a fetch; RTLD_LOCAL keeps its symbols out of the global scope. The
  // handle is never closed, so every pointer bound from it stays valid until the process ends.
  static void* const library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

// libcurl's function `name`, or nullptr when libcurl or the function cannot be found.
template <typename Function>
Function Bind(const char* name) {
  // A lookup through the library's handle searches libcurl and the libraries it needs, not this
  // program, so the name finds libcurl's function rather than the forward of the same name defined
  // below.
  void* library = Library();
  // A function missing from the installed libcurl gives nullptr from dlsym; then only that one
  // forward fails and the others still work. The cast from void* to a function pointer is one
  // POSIX requires dlsym's result to support.
  return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// The kind of value an option of curl_easy_setopt or curl_multi_setopt takes, which its number
// tells (curl.h: CURLOPTTYPE_*).
enum class OptionValue { kLong, kPointer, kFunction, kOffset };

// Option numbers are a type base plus an index: below 10000 a long, from 10000 a pointer (strings,
// lists, objects), from 20000 a function, from 30000 a curl_off_t, from 40000 a blob. CURLOPT_URL
// is 10002 and so a pointer, CURLOPT_WRITEFUNCTION 20011 a function, CURLOPT_INFILESIZE_LARGE
// 30115 an offset. The CURLMOPT_* numbers are built on the same bases, so one rule serves both
// setopt functions.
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
  // A va_list cannot be handed on to libcurl's variadic function, so the one value is read here
  // with its exact type and passed as an ordinary argument, which libcurl then reads back as that
  // type. Reading it with the wrong width would break the call: a curl_off_t is 64 bits even where
  // a long is 32, and taking it as a long there would pass only half of it.
  switch (ValueOf(static_cast<long>(option))) {
    case OptionValue::kLong:
      return bound(handle, option, va_arg(values, long));
    case OptionValue::kFunction:
      // Callbacks cross as a generic function pointer; libcurl reads the value back as the
      // callback type the option takes.
      return bound(handle, option, va_arg(values, void (*)()));
    case OptionValue::kOffset:
      return bound(handle, option, va_arg(values, curl_off_t));
    case OptionValue::kPointer:
      break;
  }
  // Strings, objects, lists and blobs all cross as void*; kPointer leaves the switch to reach this
  // return, so every path returns a value.
  return bound(handle, option, va_arg(values, void*));
}

}  // namespace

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

// --- Global set-up and the library's own facts ---------------------------------------------------
ZORVANE_FORWARD(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
ZORVANE_FORWARD(CURLcode, curl_global_init_mem, CURLE_FAILED_INIT,
                (long flags, curl_malloc_callback m, curl_free_callback f, curl_realloc_callback r,
                 curl_strdup_callback s, curl_calloc_callback c),
                (flags, m, f, r, s, c))
ZORVANE_FORWARD_VOID(curl_global_cleanup, (void), ())
ZORVANE_FORWARD(CURLsslset, curl_global_sslset, CURLSSLSET_NO_BACKENDS,
                (curl_sslbackend id, const char* name, const curl_ssl_backend*** avail),
                (id, name, avail))
ZORVANE_FORWARD(char*, curl_version, nullptr, (void), ())
ZORVANE_FORWARD(curl_version_info_data*, curl_version_info, nullptr, (CURLversion age), (age))
ZORVANE_FORWARD(char*, curl_getenv, nullptr, (const char* variable), (variable))
ZORVANE_FORWARD(time_t, curl_getdate, -1, (const char* p, const time_t* unused), (p, unused))
ZORVANE_FORWARD(int, curl_strequal, 0, (const char* s1, const char* s2), (s1, s2))
ZORVANE_FORWARD(int, curl_strnequal, 0, (const char* s1, const char* s2, size_t n), (s1, s2, n))
ZORVANE_FORWARD_VOID(curl_free, (void* p), (p))

// --- Easy handles --------------------------------------------------------------------------------
ZORVANE_FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
ZORVANE_FORWARD(CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * curl), (curl))
ZORVANE_FORWARD_VOID(curl_easy_cleanup, (CURL * curl), (curl))
ZORVANE_FORWARD(CURL*, curl_easy_duphandle, nullptr, (CURL * curl), (curl))
ZORVANE_FORWARD_VOID(curl_easy_reset, (CURL * curl), (curl))
ZORVANE_FORWARD(CURLcode, curl_easy_pause, CURLE_FAILED_INIT, (CURL * handle, int bitmask),
                (handle, bitmask))
ZORVANE_FORWARD(CURLcode, curl_easy_recv, CURLE_FAILED_INIT,
                (CURL * curl, void* buffer, size_t buflen, size_t* n), (curl, buffer, buflen, n))
ZORVANE_FORWARD(CURLcode, curl_easy_send, CURLE_FAILED_INIT,
                (CURL * curl, const void* buffer, size_t buflen, size_t* n),
                (curl, buffer, buflen, n))
ZORVANE_FORWARD(CURLcode, curl_easy_upkeep, CURLE_FAILED_INIT, (CURL * curl), (curl))
ZORVANE_FORWARD(const char*, curl_easy_strerror, kNotLoaded, (CURLcode code), (code))
ZORVANE_FORWARD(char*, curl_easy_escape, nullptr, (CURL * handle, const char* string, int length),
                (handle, string, length))
ZORVANE_FORWARD(char*, curl_easy_unescape, nullptr,
                (CURL * handle, const char* string, int length, int* outlength),
                (handle, string, length, outlength))
ZORVANE_FORWARD(char*, curl_escape, nullptr, (const char* string, int length), (string, length))
ZORVANE_FORWARD(char*, curl_unescape, nullptr, (const char* string, int length), (string, length))
ZORVANE_FORWARD(CURLHcode, curl_easy_header, CURLHE_NOT_BUILT_IN,
                (CURL * easy, const char* name, size_t index, unsigned int origin, int request,
                 struct curl_header** hout),
                (easy, name, index, origin, request, hout))
ZORVANE_FORWARD(struct curl_header*, curl_easy_nextheader, nullptr,
                (CURL * easy, unsigned int origin, int request, struct curl_header* prev),
                (easy, origin, request, prev))
ZORVANE_FORWARD(const struct curl_easyoption*, curl_easy_option_by_name, nullptr,
                (const char* name), (name))
ZORVANE_FORWARD(const struct curl_easyoption*, curl_easy_option_by_id, nullptr, (CURLoption id),
                (id))
ZORVANE_FORWARD(const struct curl_easyoption*, curl_easy_option_next, nullptr,
                (const struct curl_easyoption* prev), (prev))

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  // decltype names this very function as curl.h declares it (a function, with the type-checking
  // macros turned off), so the pointer from dlsym is called with libcurl's own signature. The
  // static binds once, on the first call.
  static const auto bound = Bind<decltype(&curl_easy_setopt)>("curl_easy_setopt");
  // Without libcurl the value after `option` is never read, and the call fails as the other easy
  // functions do.
  if (bound == nullptr) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, option);
  // Exactly one value follows the option; its kind comes from the option's number (see ValueOf).
  const CURLcode result = PassOption(bound, curl, option, values);
  va_end(values);
  return result;
}

// Every CURLINFO takes a pointer to where the answer goes (long*, char**, curl_off_t*, struct
// curl_slist** and so on), so unlike setopt no case has to be chosen: the one argument is read as
// void* and passed on.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static const auto bound = Bind<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
  if (bound == nullptr) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, info);
  void* const answer = va_arg(values, void*);  // every piece of information is written there
  // The list is closed before the call, since its one value has already been taken.
  va_end(values);
  return bound(curl, info, answer);
}

// --- Multi handles -------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
ZORVANE_FORWARD(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, CURL* curl_handle), (multi_handle, curl_handle))
ZORVANE_FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, CURL* curl_handle), (multi_handle, curl_handle))
ZORVANE_FORWARD(CURLMcode, curl_multi_fdset, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, fd_set* read_fd_set, fd_set* write_fd_set,
                 fd_set* exc_fd_set, int* max_fd),
                (multi_handle, read_fd_set, write_fd_set, exc_fd_set, max_fd))
ZORVANE_FORWARD(CURLMcode, curl_multi_wait, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, struct curl_waitfd extra_fds[], unsigned int extra_nfds,
                 int timeout_ms, int* ret),
                (multi_handle, extra_fds, extra_nfds, timeout_ms, ret))
ZORVANE_FORWARD(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, struct curl_waitfd extra_fds[], unsigned int extra_nfds,
                 int timeout_ms, int* ret),
                (multi_handle, extra_fds, extra_nfds, timeout_ms, ret))
ZORVANE_FORWARD(CURLMcode, curl_multi_wakeup, CURLM_INTERNAL_ERROR, (CURLM * multi_handle),
                (multi_handle))
ZORVANE_FORWARD(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, int* running_handles), (multi_handle, running_handles))
ZORVANE_FORWARD(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * multi_handle),
                (multi_handle))
ZORVANE_FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * multi_handle, int* msgs_in_queue),
                (multi_handle, msgs_in_queue))
ZORVANE_FORWARD(const char*, curl_multi_strerror, kNotLoaded, (CURLMcode code), (code))
ZORVANE_FORWARD(CURLMcode, curl_multi_socket, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, curl_socket_t s, int* running_handles),
                (multi_handle, s, running_handles))
ZORVANE_FORWARD(CURLMcode, curl_multi_socket_action, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, curl_socket_t s, int ev_bitmask, int* running_handles),
                (multi_handle, s, ev_bitmask, running_handles))
ZORVANE_FORWARD(CURLMcode, curl_multi_socket_all, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, int* running_handles), (multi_handle, running_handles))
ZORVANE_FORWARD(CURLMcode, curl_multi_timeout, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, long* milliseconds), (multi_handle, milliseconds))
ZORVANE_FORWARD(CURLMcode, curl_multi_assign, CURLM_INTERNAL_ERROR,
                (CURLM * multi_handle, curl_socket_t sockfd, void* sockp),
                (multi_handle, sockfd, sockp))
ZORVANE_FORWARD(char*, curl_pushheader_bynum, nullptr, (struct curl_pushheaders * h, size_t num),
                (h, num))
ZORVANE_FORWARD(char*, curl_pushheader_byname, nullptr,
                (struct curl_pushheaders * h, const char* name), (h, name))

CURLMcode curl_multi_setopt(CURLM* multi_handle, CURLMoption option, ...) {
  // The same as curl_easy_setopt for a multi handle, by the same ValueOf rule:
  // CURLMOPT_SOCKETFUNCTION (20001) crosses as a function, CURLMOPT_MAXCONNECTS (6) as a long.
  static const auto bound = Bind<decltype(&curl_multi_setopt)>("curl_multi_setopt");
  // CURLM_INTERNAL_ERROR stands for an unbound libcurl here, as in every multi forward above.
  if (bound == nullptr) return CURLM_INTERNAL_ERROR;
  va_list values;
  va_start(values, option);
  const CURLMcode result = PassOption(bound, multi_handle, option, values);
  va_end(values);
  return result;
}

// --- Shares --------------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLSH*, curl_share_init, nullptr, (void), ())
ZORVANE_FORWARD(CURLSHcode, curl_share_cleanup, CURLSHE_NOT_BUILT_IN, (CURLSH * share), (share))
ZORVANE_FORWARD(const char*, curl_share_strerror, kNotLoaded, (CURLSHcode code), (code))

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  // Share option numbers carry no type base, so ValueOf cannot tell their kind; it is chosen below
  // per option by name.
  static const auto bound = Bind<decltype(&curl_share_setopt)>("curl_share_setopt");
  if (bound == nullptr) return CURLSHE_NOT_BUILT_IN;
  va_list values;
  va_start(values, option);
  // An option not named below is passed to nobody and its value is never read: the call gives this
  // result without reaching libcurl.
  CURLSHcode result = CURLSHE_BAD_OPTION;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      result = bound(share, option, va_arg(values, int));  // a curl_lock_data
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      // The lock and unlock callbacks cross as a generic function pointer, read back by libcurl as
      // its own callback type.
      result = bound(share, option, va_arg(values, void (*)()));
      break;
    case CURLSHOPT_USERDATA:
      result = bound(share, option, va_arg(values, void*));
      break;
    default:
      break;
  }
  // Reached on every path, the unknown option included, so the list is always ended once.
  va_end(values);
  return result;
}

// --- Lists, forms, MIME --------------------------------------------------------------------------
ZORVANE_FORWARD(struct curl_slist*, curl_slist_append, nullptr,
                (struct curl_slist * list, const char* data), (list, data))
ZORVANE_FORWARD_VOID(curl_slist_free_all, (struct curl_slist * list), (list))
ZORVANE_FORWARD(int, curl_formget, -1,
                (struct curl_httppost * form, void* arg, curl_formget_callback append),
                (form, arg, append))
ZORVANE_FORWARD_VOID(curl_formfree, (struct curl_httppost * form), (form))
ZORVANE_FORWARD(curl_mime*, curl_mime_init, nullptr, (CURL * easy), (easy))
ZORVANE_FORWARD_VOID(curl_mime_free, (curl_mime * mime), (mime))
ZORVANE_FORWARD(curl_mimepart*, curl_mime_addpart, nullptr, (curl_mime * mime), (mime))
ZORVANE_FORWARD(CURLcode, curl_mime_name, CURLE_FAILED_INIT,
                (curl_mimepart * part, const char* name), (part, name))
ZORVANE_FORWARD(CURLcode, curl_mime_filename, CURLE_FAILED_INIT,
                (curl_mimepart * part, const char* filename), (part, filename))
ZORVANE_FORWARD(CURLcode, curl_mime_type, CURLE_FAILED_INIT,
                (curl_mimepart * part, const char* mimetype), (part, mimetype))
ZORVANE_FORWARD(CURLcode, curl_mime_encoder, CURLE_FAILED_INIT,
                (curl_mimepart * part, const char* encoding), (part, encoding))
ZORVANE_FORWARD(CURLcode, curl_mime_data, CURLE_FAILED_INIT,
                (curl_mimepart * part, const char* data, size_t datasize), (part, data, datasize))
ZORVANE_FORWARD(CURLcode, curl_mime_filedata, CURLE_FAILED_INIT,
                (curl_mimepart * part, const char* filename), (part, filename))
ZORVANE_FORWARD(CURLcode, curl_mime_data_cb, CURLE_FAILED_INIT,
                (curl_mimepart * part, curl_off_t datasize, curl_read_callback readfunc,
                 curl_seek_callback seekfunc, curl_free_callback freefunc, void* arg),
                (part, datasize, readfunc, seekfunc, freefunc, arg))
ZORVANE_FORWARD(CURLcode, curl_mime_subparts, CURLE_FAILED_INIT,
                (curl_mimepart * part, curl_mime* subparts), (part, subparts))
ZORVANE_FORWARD(CURLcode, curl_mime_headers, CURLE_FAILED_INIT,
                (curl_mimepart * part, struct curl_slist* headers, int take_ownership),
                (part, headers, take_ownership))

// --- URLs ----------------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLU*, curl_url, nullptr, (void), ())
ZORVANE_FORWARD_VOID(curl_url_cleanup, (CURLU * handle), (handle))
ZORVANE_FORWARD(CURLU*, curl_url_dup, nullptr, (CURLU * in), (in))
ZORVANE_FORWARD(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
                (CURLU * handle, CURLUPart what, char** part, unsigned int flags),
                (handle, what, part, flags))
ZORVANE_FORWARD(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
                (CURLU * handle, CURLUPart what, const char* part, unsigned int flags),
                (handle, what, part, flags))
ZORVANE_FORWARD(const char*, curl_url_strerror, kNotLoaded, (CURLUcode code), (code))

// --- WebSockets ----------------------------------------------------------------------------------
ZORVANE_FORWARD(CURLcode, curl_ws_recv, CURLE_FAILED_INIT,
                (CURL * curl, void* buffer, size_t buflen, size_t* recv,
                 struct curl_ws_frame** metap),
                (curl, buffer, buflen, recv, metap))
ZORVANE_FORWARD(CURLcode, curl_ws_send, CURLE_FAILED_INIT,
                (CURL * curl, const void* buffer, size_t buflen, size_t* sent, curl_off_t framesize,
                 unsigned int sendflags),
                (curl, buffer, buflen, sent, framesize, sendflags))
ZORVANE_FORWARD(struct curl_ws_frame*, curl_ws_meta, nullptr, (CURL * curl), (curl))

// --- Formatted printing --------------------------------------------------------------------------
ZORVANE_FORWARD(int, curl_mvprintf, -1, (const char* format, va_list args), (format, args))
ZORVANE_FORWARD(int, curl_mvfprintf, -1, (FILE * fd, const char* format, va_list args),
                (fd, format, args))
ZORVANE_FORWARD(int, curl_mvsprintf, -1, (char* buffer, const char* format, va_list args),
                (buffer, format, args))
ZORVANE_FORWARD(int, curl_mvsnprintf, -1,
                (char* buffer, size_t maxlength, const char* format, va_list args),
                (buffer, maxlength, format, args))
ZORVANE_FORWARD(char*, curl_mvaprintf, nullptr, (const char* format, va_list args), (format, args))

int curl_mprintf(const char* format, ...) {
  // The printf family binds nothing of its own: the arguments are packed into a va_list and passed
  // to the forward of curl_mvprintf above, so when libcurl is absent this gives that forward's -1.
  va_list args;
  va_start(args, format);
  // The list stays open until the v-variant has read it; va_end comes only after the call returns.
  const int result = curl_mvprintf(format, args);
  va_end(args);
  return result;
}

// As curl_mprintf, to the stream `fd`; -1 without libcurl.
int curl_mfprintf(FILE* fd, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = curl_mvfprintf(fd, format, args);
  va_end(args);
  return result;
}

// Into `buffer`, with no bound on its size; without libcurl it gives -1 and `buffer` is left
// untouched.
int curl_msprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = curl_mvsprintf(buffer, format, args);
  va_end(args);
  return result;
}

// Bounded by `maxlength`; without libcurl it gives -1 and the buffer is not touched.
int curl_msnprintf(char* buffer, size_t maxlength, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = curl_mvsnprintf(buffer, maxlength, format, args);
  va_end(args);
  return result;
}

// Gives a string allocated by libcurl, released with curl_free, or nullptr, the failure value of
// the curl_mvaprintf forward, when libcurl cannot be bound.
char* curl_maprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* const result = curl_mvaprintf(format, args);
  va_end(args);
  return result;
}

}  // extern "C"
