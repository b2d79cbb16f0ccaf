/*
 * Maps file formats to and from the names other systems use: MIME types, uniform type identifiers,
 * file extensions and picker content types. The three lookups fall back to unsupported rather than
 * failing, so callers must check for that case.
 */
#include "Talvik/model/conversation/FileFormat.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace talvik {

std::string_view mimeType(FileFormat format) {
  switch (format) {
    case FileFormat::jpeg: return "image/jpeg";
    case FileFormat::pdf: return "application/pdf";
    case FileFormat::png: return "image/png";
    case FileFormat::txt: return "text/*";
    // Leaves the switch for the empty result below.
    case FileFormat::unsupported: break;
  }
  return "";
}

FileFormat fileFormatForMimeType(std::optional<std::string_view> type) {
  if (!type) return FileFormat::unsupported;
  if (*type == "image/jpeg") return FileFormat::jpeg;
  if (*type == "application/pdf") return FileFormat::pdf;
  if (*type == "image/png") return FileFormat::png;
  if (*type == "text/*") return FileFormat::txt;
  return FileFormat::unsupported;
}

FileFormat fileFormatForUTI(std::optional<std::string_view> uti) {
  if (!uti) return FileFormat::unsupported;
  if (*uti == "public.jpeg") return FileFormat::jpeg;
  if (*uti == "public.png") return FileFormat::png;
  if (*uti == "com.adobe.pdf") return FileFormat::pdf;
  // Two identifiers mean text, so this mapping cannot be reversed to a single one.
  if (*uti == "public.plain-text" || *uti == "public.utf8-plain-text") return FileFormat::txt;
  return FileFormat::unsupported;
}

FileFormat fileFormatForFileExtension(std::string_view fileExtension) {
  std::string lower(fileExtension);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold. "JPG" becomes "jpg" and matches jpeg.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "jpg" || lower == "jpeg") return FileFormat::jpeg;
  if (lower == "png") return FileFormat::png;
  if (lower == "pdf") return FileFormat::pdf;
  if (lower == "txt") return FileFormat::txt;
  return FileFormat::unsupported;
}

// Adds one entry per format and keeps duplicates: allFileFormats gives image, PDF, image, plain
// text, plain text. An empty span gives an empty list.
std::vector<ui::UTType> contentTypes(std::span<const FileFormat> formats) {
  std::vector<ui::UTType> types;
  types.reserve(formats.size());
  for (auto format : formats) {
    switch (format) {
      case FileFormat::jpeg:
      case FileFormat::png: types.push_back(ui::UTType::image()); break;
      case FileFormat::pdf: types.push_back(ui::UTType::pdf()); break;
      case FileFormat::txt:
      case FileFormat::unsupported: types.push_back(ui::UTType::plainText()); break;
    }
  }
  return types;
}

}  // namespace talvik
