/*
 * Builds the record from one JSON object, reading each member under its snake_case key. Eleven
 * members are required, so an answer lacking any one of them fails as a whole. Thumbnail address,
 * markup and description are optional and come back absent.
 */
#include "Talvik/model/conversation/OEmbedRespnse.hpp"

namespace talvik {

OEmbedRespnse OEmbedRespnse::decode(const platform::coding::Decoder& d) {
  // Designated initialisers must follow the declaration order in the header, so a new member needs
  // the same position in both places.
  return {
      .title = d.required<std::string>("title"),
      .authorName = d.required<std::string>("author_name"),
      .authorUrl = d.required<std::string>("author_url"),
      .type = d.required<std::string>("type"),
      .height = d.required<std::int64_t>("height"),
      .width = d.required<std::int64_t>("width"),
      .version = d.required<std::string>("version"),
      .providerName = d.required<std::string>("provider_name"),
      .providerUrl = d.required<std::string>("provider_url"),
      .thumbnailHeight = d.required<std::int64_t>("thumbnail_height"),
      .thumbnailWidth = d.required<std::int64_t>("thumbnail_width"),
      .thumbnailUrl = d.optional<std::string>("thumbnail_url"),
      .html = d.optional<std::string>("html"),
      .description = d.optional<std::string>("description"),
  };
}

}  // namespace talvik
