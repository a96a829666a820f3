#pragma once

#include <string>

// The temporary folder of this test process, "$TMPDIR/app-test-XXXXXX", made when the process
// starts. Death-test children put their files in their parent's folder: they abort before
// any destructor runs, so only the parent, at its exit, can remove what they made. Any thread.
const std::string& testScratchFolder();

// A new empty folder inside testScratchFolder(), named prefix and a unique suffix. Any thread.
std::string makeScratchSubfolder(const std::string& prefix);
