// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "fakeopener.h"

#include "opener.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace pairsweep::testing {

FakeOpener::FakeOpener(const TempTree& tree, const std::string& folder)
    : FakeOpener(tree, folder, kDesktopOpener)
{
}

// Only a reference to the tree is kept, so the tree must outlive this object.
FakeOpener::FakeOpener(const TempTree& tree, const std::string& folder, const std::string& name)
    : tree_(tree)
    , folder_(folder)
{
    tree.folder(folder);
    const std::string script = folder + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is complete, and no
    // longer open for writing, before it is made executable and run. One argument "/x/a.jpg" logs
    // two lines, "1" and "/x/a.jpg".
    std::ofstream(tree.path(script))
        << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" << tree.path("log")
        << "'\n";
    tree.chmod(script, 0755);
}

std::string FakeOpener::searchPath() const
{
    return tree_.path(folder_) + ":/usr/bin:/bin";
}

std::string FakeOpener::log() const
{
    std::ifstream in(tree_.path("log"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FakeOpener::waitForLog(std::size_t lines) const
{
    // 500 rounds of 20 ms make the ten seconds. Counting newlines means a last line still being
    // written does not count.
    for (int i = 0; i < 500; ++i) {
        const std::string text = log();
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(no log)";
}

}  // namespace pairsweep::testing
