#pragma once

namespace talvik {

// Which chat the client shows: its own screen or the web chat page.
enum class BehaviorTypeEnum { native, web };

}  // namespace talvik
