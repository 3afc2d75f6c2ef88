#pragma once
// The capture server's loop: one thread polls the listening socket, the clients and the devices. Each device
// keeps its newest frame; a client reads status, formats and frames on request and is told of new frames and
// format changes it subscribed to. What waits for a client that does not read is bounded: past a small
// queue its requests are left unread, its frame notices are skipped and its other notices are kept once
// each, so it can neither grow the server nor hold the other clients up. What waits for all clients together
// is bounded too (kMaxQueuedReplyBytes): past it the client whose replies have waited longest unread is
// dropped. Out of descriptors, a client that has not said who it is a second after it came (else one that reads
// nothing, else the newest of the process that holds the most, when that holds two more than the newcomer's)
// makes room for a newcomer, so the journal's client gets in however many connections another program of the
// user opens; with none such, new clients are turned away at once rather than left waiting on a listening
// socket that keeps the loop awake. Memory that clients took goes back to the system once they have gone.
#include "tools/velt-capture/FrameSource.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class TCaptureServer {
public:
    // listenFd: a listening socket (owned); idleExitMs > 0: end that long after the last client left (or
    // after start when none comes).
    TCaptureServer(std::vector<std::unique_ptr<TFrameSource>> devices, int listenFd, int idleExitMs);
    ~TCaptureServer();

    // Serves until Stop() or the idle time-out; returns the exit status.
    int Run();
    void Stop() { stop_ = true; }

private:
    struct Device {
        std::unique_ptr<TFrameSource> source;
        std::vector<uint8_t> frame; // newest frame, empty until one came in the current format
    };
    struct Client {
        int fd = -1;
        uint32_t id = 0;
        bool status = false, frames = false; // subscriptions
        uint32_t device = 0;                 // the device it last read a frame of: its options command's
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        size_t sent = 0;
        std::vector<uint16_t> held; // status and format notices waiting for the queue to go down
        bool closing = false;
        bool hello = false; // it said who it is
        int peer = -1;      // the process that connected it
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point moved; // its replies last went out, or began to wait
        size_t Unsent() const { return out.size() - sent; }
    };

    void accept();
    void admit(int fd);
    // Forgets the clients that are closing; true when there were any.
    bool sweep();
    // Trims the heap when clients have left since it was last trimmed, at most once a second.
    void giveBackMemory();
    // Out of descriptors: the client to leave for any newcomer, or null.
    Client* spareClient() const;
    // Out of descriptors, with no spare client: the client to leave for a newcomer of the process peer, or null.
    Client* crowdingClient(int peer) const;
    // Ends a client at once, its buffers freed; the descriptor is closed when close is set.
    void drop(Client& c, bool close);
    // Makes room for bytes more of replies within the bound; false when c itself was dropped for it.
    bool makeRoom(Client& c, size_t bytes);
    void appendOut(Client& c, const uint8_t* data, size_t n);
    void receive(Client& c);
    void serve(Client& c);
    void handle(Client& c, const uint8_t* request);
    void flush(Client& c);
    void queueNotice(Client& c, uint16_t event);
    void reply(Client& c, uint16_t op, uint32_t status, const uint8_t* data, uint32_t n);
    void notify(uint16_t event, bool frames);
    void options(uint32_t device);
    void grab(size_t device);

    std::vector<Device> devices_;
    std::vector<std::unique_ptr<Client>> clients_;
    int listenFd_;
    int reserveFd_ = -1; // kept free for turning clients away when the descriptors run out
    bool outOfDescriptors_ = false; // said so, until a client leaves
    size_t queued_ = 0;              // replies and notices not yet sent, all clients together
    std::chrono::steady_clock::time_point droppedSaid_{};
    size_t droppedUnsaid_ = 0;
    std::chrono::steady_clock::time_point listenPausedUntil_{};
    bool leftSinceTrim_ = false;
    std::chrono::steady_clock::time_point trimmed_{};
    int idleExitMs_;
    std::chrono::steady_clock::time_point lastClient_;
    std::atomic<bool> stop_{false};
};
