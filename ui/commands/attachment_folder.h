// Where a chosen attachment folder leads: back to the default folder, stored, or
// nothing (a folder below the default base, which the program manages itself).
#pragma once

#include <filesystem>

enum class AttachmentFolderChoice { UseDefault, Store, Ignore };

// Compares the resolved paths, case-sensitively.
AttachmentFolderChoice ClassifyAttachmentFolder(const std::filesystem::path& chosen,
                                                const std::filesystem::path& baseFolder);
