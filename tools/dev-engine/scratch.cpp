#include "tools/dev-engine/scratch.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace ortavo::dev_engine {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ortavo-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace ortavo::dev_engine
