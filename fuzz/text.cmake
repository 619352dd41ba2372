zorvane_fuzz(fuzz_text text_fuzz.cpp text)
