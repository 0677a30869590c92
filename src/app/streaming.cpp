#include "app/streaming.hpp"

#include "server/features/media/media_feature.hpp"

namespace velnor::app {

Streaming::Streaming(Core& core) { core.features.push_back(server::feature<server::MediaFeature>(audio_)); }

}  // namespace velnor::app
