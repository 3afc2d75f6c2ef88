#pragma once
// The limits of the link to the capture server, named once.
#include <cstddef>
#include <cstdint>

namespace ipc {

// The longest payload a message may carry: more than any frame the format can describe (65535 x 65535 x 4
// would not do either) means the stream is not ours, and the link is dropped rather than read on.
constexpr uint32_t kMaxPayload = 64u << 20;

// The most the server keeps of replies and notices its clients have not read yet, all clients together: past
// it the client whose replies have waited longest unread is dropped (never the server), until what is asked for
// fits.
// Room for two of the largest frames.
constexpr size_t kMaxQueuedReplyBytes = size_t(2) * kMaxPayload;
static_assert(kMaxQueuedReplyBytes > kMaxPayload + 16, "a whole frame and its header must fit");

} // namespace ipc
