#pragma once

#include "platform/coding/NamedCases.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/graphics/UTType.hpp"

namespace talvik {

// The closed set of file kinds the chat accepts.
enum class FileFormat { jpeg, pdf, png, txt, unsupported };

// Every case in declaration order, unsupported last.
inline constexpr std::array<FileFormat, 5> allFileFormats{FileFormat::jpeg, FileFormat::pdf, FileFormat::png,
                                                          FileFormat::txt, FileFormat::unsupported};

// The MIME type announced for an upload; empty for unsupported.
std::string_view mimeType(FileFormat format);
// Exact, case-sensitive: only "text/*" means a text file; anything else is unsupported.
FileFormat fileFormatForMimeType(std::optional<std::string_view> mimeType);
// From a uniform type identifier of the pickers.
FileFormat fileFormatForUTI(std::optional<std::string_view> uti);
// From a file-name extension without its leading point, in any letter case.
FileFormat fileFormatForFileExtension(std::string_view fileExtension);
// What a file picker offers for each format, in order: images for jpeg and
// png, PDF for pdf, plain text for txt and unsupported.
std::vector<ui::UTType> contentTypes(std::span<const FileFormat> formats);

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::FileFormat>
    : NamedCases<talvik::FileFormat, "jpeg pdf png txt unsupported", WireSpelling::asNamed> {};
