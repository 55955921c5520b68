// What the two fuzz targets share: a scratch directory to run in, and the
// checks that every run leaves only whole WAV files behind.
#pragma once

#include <set>
#include <string>
#include <vector>

// Creates a fresh directory under the temporary directory and makes it
// the current one, so that every file the program writes lands there.
// Corpus and artifact paths given to libFuzzer must therefore be absolute.
void enter_scratch_dir();

// Runs the program's own dispatch over words (words[0] is the invocation
// name) and aborts on an exit status other than 0, 1 and 2.
int run_words(const std::vector<std::string> &words);

// Aborts unless every entry of the current directory outside keep is a
// regular file named *.wav that holds a whole header and exactly the
// samples its header announces, and every entry of keep is still there;
// then removes the others.
void check_and_clear_outputs(const std::set<std::string> &keep);
