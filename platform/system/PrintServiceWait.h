#pragma once
// A connection to the print service that a thread waits on through the print library, and a way to end that
// wait at once from the thread itself: a socket of our own is put in place of the connection's descriptor, with
// answers waiting in it that say the service is unavailable. The library then fails the request it is in and
// every request after it on the same connection there and then; a connection it found broken instead it would
// open again to the service (or replace by one of its own, with no time limit of ours), and the first second of
// a request's wait returns to no callback at all.
//
// A termination signal does the same from its handler, on the thread it interrupted, for every connection that
// thread is waiting on: the library's wait, interrupted, starts again on the answering socket and ends.
#include <sys/types.h>

namespace sys {

class TPrintServiceWait {
public:
    TPrintServiceWait() = default;
    // Gives its slot back and closes our end of the answering socket (the library closes its own).
    ~TPrintServiceWait();
    TPrintServiceWait(const TPrintServiceWait&) = delete;
    TPrintServiceWait& operator=(const TPrintServiceWait&) = delete;

    // The connection is on this descriptor now (on the waiting thread: when it opened, and whenever the library
    // may have opened another); -1 while there is none.
    void Watch(int fd);
    // Puts the answering socket in place of the descriptor; false when no socket could be made (the wait then
    // ends as the library ends it).
    bool AnswerInPlace(int fd);
    // Whether the connection is answered by us now (by AnswerInPlace or a termination signal).
    bool Answered() const;
    // The library waits on the answering socket: it has read every answer, or filled the socket with its
    // requests. What it wrote is dropped and answers are put in again; false when the descriptor is not ours.
    bool KeepAnswering(int fd);
    // The library closed the connection or is about to: nothing is watched, our end is closed.
    void Forget();

private:
    int slot_ = -1;
};

} // namespace sys
