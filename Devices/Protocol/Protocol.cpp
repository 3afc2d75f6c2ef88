/*
 * Drives one request-and-answer exchange with an instrument over a TSerialPort through a pluggable
 * codec, and packs little-endian floats. Bytes read from the port collect in pending_. Send scans
 * them for the codec's acknowledge or refusal byte, and Receive feeds them to the codec until it
 * reports a whole frame. Each call is bounded by one kSliceMs deadline, and each wait goes through
 * readSome or idle. Both of these end early once Abort sets aborted_ under lock_ and notifies
 * wake_, and Rearm clears that flag. Attach must come first, and it empties pending_ and resets
 * the codec.
 */
#include "Devices/Protocol/Protocol.h"
#include "Devices/Serial/serialport.h"

#include <chrono>
#include <climits>
#include <cstring>

namespace proto {

using Clock = std::chrono::steady_clock;

float GetF32(const uint8_t* p)
{
    // The bits are built as a little-endian integer and copied into the float with memcpy rather
    // than reinterpreted through a cast.
    const uint32_t u = GetU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

double GetF64(const uint8_t* p)
{
    // Low word first: bytes 0..3 give the low 32 bits and bytes 4..7 the high 32.
    const uint64_t u = uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

void PutF32(uint8_t* p, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(p, u);
}

void PutF64(uint8_t* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    PutU32(p, uint32_t(u));
    PutU32(p + 4, uint32_t(u >> 32));
}

TProtocol::TProtocol(std::unique_ptr<TCodec> codec) : codec_(std::move(codec)) {}

TProtocol::~TProtocol() = default;

void TProtocol::Attach(TSerialPort* port)
{
    port_ = port;
    // Abort runs on other threads, so it reads this atomic copy rather than port_, which belongs
    // to the driver thread.
    aborting_ = port;
    pending_.clear();
    codec_->Reset();
}

uint8_t TProtocol::Configure(uint32_t baud, int, int)
{
    setUpError_.clear();
    if (!port_) {
        setUpError_ = QStringLiteral("no port");
        return 0;
    }
    return port_->SetUpLine(baud, &setUpError_) ? 1 : 0;
}

void TProtocol::Abort()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        // The flag is set under lock_ before the notify, so a waiter in idle that checks its
        // predicate cannot miss it.
        aborted_ = true;
    }
    wake_.notify_all();
    // The port's own abort wakes a wait blocked in poll on the line, which the condition variable
    // cannot reach.
    if (TSerialPort* port = aborting_.load())
        port->Abort();
}

void TProtocol::Rearm()
{
    std::lock_guard<std::mutex> g(lock_);
    aborted_ = false;
}

void TProtocol::idle(int ms)
{
    std::unique_lock<std::mutex> g(lock_);
    // Returns at once if aborted_ was already set before the wait, and a negative ms makes
    // wait_for return immediately.
    wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return aborted_; });
}

bool TProtocol::readSome(int ms)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        if (aborted_)
            return false;
    }
    if (!port_ || !port_->IsOpen()) {
        // Without an open port the time is slept out, so the caller's loop does not spin.
        idle(ms);
        return false;
    }
    uint8_t chunk[1024];
    // Bytes already buffered on the line are taken first, with no wait at all.
    int n = port_->DataIn(chunk, sizeof chunk);
    if (n > 0) {
        pending_.append(reinterpret_cast<const char*>(chunk), n);
        return true;
    }
    // A negative time left becomes a zero wait, which only checks the line.
    const int w = port_->WaitData(uint32_t(ms < 0 ? 0 : ms));
    if (w == TSerialPort::WaitError) {
        // A line that has failed (the far end gone) must not turn the callers' loops into a spin.
        idle(ms);
        return false;
    }
    // Timeout or abort: nothing is appended and the result is false.
    if (w != TSerialPort::WaitDataArrived)
        return false;
    n = port_->DataIn(chunk, sizeof chunk);
    if (n > 0)
        pending_.append(reinterpret_cast<const char*>(chunk), n);
    // True even if this second read found nothing, since the line did signal data.
    return true;
}

int32_t TProtocol::Send(const uint8_t* request, uint16_t length, int, int)
{
    if (!port_ || !port_->IsOpen()) {
        idle(kSliceMs);
        return kNoPort;
    }
    // A new request: what is left of an earlier exchange no longer counts.
    port_->Purge();
    pending_.clear();
    // The codec is reset too, so a half-decoded frame from an earlier answer is not joined to the
    // next one.
    codec_->Reset();
    const QByteArray frame = codec_->Encode(request, length);
    // A short write counts as a line error, not as a partial send.
    if (port_->DataOut(frame.constData(), int(frame.size())) != frame.size()) {
        idle(kSliceMs);
        return kLineError;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSliceMs);
    for (;;) {
        // Bytes before the acknowledge are dropped with it: for pending X, Ack, Y, both X and Ack
        // go and Y is left for Receive.
        for (int i = 0; i < pending_.size(); ++i) {
            const uint8_t b = uint8_t(pending_[i]);
            if (b == codec_->Ack()) {
                pending_.remove(0, i + 1); // the answer may follow at once
                return kDone;
            }
            if (b == codec_->Nak()) {
                pending_.clear();
                // Refused: let the slice pass before the caller asks again.
                idle(int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
                return kNotYet;
            }
        }
        // None of these bytes was an acknowledge or a refusal, so they are discarded before
        // reading more.
        pending_.clear();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kNotYet;
        // A failed read counts as no port only when the port is really gone; otherwise the loop
        // runs on to the deadline.
        if (!readSome(int(left)) && (!port_ || !port_->IsOpen()))
            return kNoPort;
        if (port_->LineLost())
            return kLineError;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (aborted_)
                return kNotYet;
        }
    }
}

int32_t TProtocol::Receive(uint8_t* buffer, uint16_t capacity, uint16_t* count, uint16_t* aux)
{
    if (aux)
        *aux = 0;
    if (!port_ || !port_->IsOpen()) {
        idle(kSliceMs);
        return kNoPort;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSliceMs);
    for (;;) {
        int used = 0;
        bool damaged = false;
        // used counts the bytes fed to the codec; on a frame exactly those are removed, and later
        // bytes stay for the next call.
        while (used < pending_.size()) {
            const TCodec::Feed f = codec_->Put(uint8_t(pending_[used++]));
            // A frame may still follow in the same bytes (the damage was noise before it).
            damaged |= f == TCodec::Bad;
            if (f == TCodec::Frame) {
                pending_.remove(0, used);
                const QByteArray& p = codec_->Payload();
                // An oversized payload is not copied: the buffer keeps its old contents and the
                // count is set to 0.
                if (p.size() > capacity) {
                    if (count)
                        *count = 0;
                    return kTooLong;
                }
                std::memcpy(buffer, p.constData(), size_t(p.size()));
                if (count)
                    *count = uint16_t(p.size());
                return kDone;
            }
        }
        // A partial answer lives on in the codec's state, so clearing pending_ loses nothing
        // already fed.
        pending_.clear();
        // Damage is reported only when the codec is not already inside a later frame; otherwise
        // the loop waits for that frame to finish.
        if (damaged && !codec_->InFrame())
            return kDamaged;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kNotYet;
        // Its result is not checked here; the abort, open and lost-line tests below decide how the
        // call ends.
        readSome(int(left));
        {
            std::lock_guard<std::mutex> g(lock_);
            if (aborted_)
                return kNotYet;
        }
        if (!port_->IsOpen())
            return kNoPort;
        if (port_->LineLost())
            return kLineError;
    }
}

} // namespace proto
