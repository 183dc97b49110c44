#pragma once
// The local socket through which a later start reaches the copy that already runs for the same
// settings file: the running copy listens under a name; a later start connects there, sends one
// small request as one message and waits for the running copy's own reply, also one message (the
// kernel accepts a connection for a listener that is frozen, so a connection alone says nothing).
// The name lives in the kernel's abstract socket namespace, which every environment of the
// machine shares (no runtime folder, no /tmp file that another user could plant or hold); anyone
// could connect there, so each side checks who the other is and deals only with the user's own
// processes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

class LocalMeetingListener {
 public:
  // Listens under `name`; not Valid when the name is taken (by anyone else).
  explicit LocalMeetingListener(const std::string& name);
  // Stops listening: the name is free again at once, and connections not yet accepted end.
  ~LocalMeetingListener();
  LocalMeetingListener(const LocalMeetingListener&) = delete;
  LocalMeetingListener& operator=(const LocalMeetingListener&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // The listening socket, to watch for reading.
  int Fd() const { return fd_; }

  struct Accepted {
    // Connections from the user's own processes, open and non-blocking: the caller reads each
    // one's request (ReadRequest) and closes it.
    std::vector<int> connections;
    // A connection still waits but could not be taken now (no descriptor left: EMFILE,
    // ENFILE; no memory): the socket stays readable, so whoever watches it must wait a while
    // before trying again instead of being woken at once, for ever.
    bool stalled = false;
  };
  // Accepts every connection that waits now; those of other users are closed at once.
  Accepted AcceptPending();

 private:
  int fd_ = -1;
};

enum class RequestRead {
  Request,  // `request` holds it
  NotYet,   // nothing has come yet
  Refused,  // the peer sent one longer than allowed, or ended (before or after its request)
};
// Reads the one request that waits on an accepted connection, at most `maxBytes` long.
RequestRead ReadRequest(int connection, std::size_t maxBytes, std::string& request);
// Sends the reply on an accepted connection, without waiting.
void SendReply(int connection, std::string_view reply);
// Closes an accepted connection.
void CloseConnection(int connection);

struct MeetingExchange {
  enum class Outcome {
    Replied,      // `reply` holds the running copy's reply
    NobodyThere,  // no listener of the user's own took the connection (none, or its queue full)
    Ended,        // the connection ended without a reply (the listener went away)
    NoReply,      // no reply came in time
  };
  Outcome outcome = Outcome::NobodyThere;
  std::string reply;
};
// Connects once to the listener under `name`, sends `request` and waits up to `waitMs` for a
// reply of at most `maxReplyBytes`. Never waits in connect for a listener whose queue is full.
MeetingExchange AskAtLocalMeeting(const std::string& name, std::string_view request,
                                  std::size_t maxReplyBytes, int waitMs);

}  // namespace zk
