// A fresh folder for one test's socket, removed with everything in it when
// the test is done. Kept short: a socket path must fit in 108 bytes.
#pragma once

#include <filesystem>

namespace ortavo::dev_engine {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ortavo::dev_engine
