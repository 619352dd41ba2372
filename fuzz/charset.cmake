zorvane_fuzz(fuzz_charset charset_fuzz.cpp web)
