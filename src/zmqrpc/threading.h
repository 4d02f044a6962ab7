#pragma once

// The transport's threading contract. Other files refer here instead of
// restating it.
//
// Threads
//   - Calling threads: any thread of the process. A request joins its
//     connection's queue, shared with the broker under its lock; otherwise
//     each thread talks to the broker through a socket of its own, made on
//     its first operation and closed when the thread ends (or when its
//     application is terminated).
//   - The broker: one thread per application. It owns the sockets that face
//     peers, draws event ids, keeps the table of pending calls and their
//     deadlines, and hands every outcome to a worker. It never runs caller
//     code and never blocks on a peer. What it shares with other threads
//     (broker_shared.h) is guarded by one lock, which it holds while it
//     works and releases while it sleeps; under that lock a synchronous
//     caller borrows an idle connection's socket and a worker sends its
//     reply on the server socket, so neither wakes the broker.
//   - Workers: `connection_manager_threads` per application. They run every
//     completion (the response callback, then the caller's closure), every
//     closure given to `execute`, and every service method of a server.
//     While a worker runs one of these it serves nothing else.
//   - "socket end": one for each closed socket whose end was given up
//     waiting for (socket_end.h); it reads the end's report, which may come
//     later, and lasts until that report or the context's end.
//
// Order
//   - A connection's requests reach the peer in the order they were made,
//     whichever threads made them: a request takes its place in its
//     connection's queue, or borrows the idle socket, under the broker's
//     lock, and the broker sends the queue in order, only once the socket
//     is back from any thread it is lent to.
//
// What may block
//   - A synchronous stub call blocks its calling thread until the call
//     completes. It is refused on a worker thread (rpc_error with status
//     CANCELLED, nothing is sent): the worker it would block may be the one
//     its own completion or deadline needs. Completions and service methods
//     make further calls in the asynchronous form.
//   - rpc::wait on a worker thread is the same mistake and is not allowed
//     for a call that may still be pending.
//   - connect and bind block until the broker has answered; sending a
//     request or a reply returns at once.
//   - Closing a connection to a network endpoint (a channel's close, or its
//     destruction) blocks until ZeroMQ has destroyed its socket, which it
//     does in the background (a few seconds at most, then it gives up
//     waiting): until then the socket dials the endpoint again whenever the
//     peer is away, and a closed connection must not reach whatever listens
//     there next.
//
// Every call ends, exactly once, with one of
//   - OK or APPLICATION_ERROR: the peer answered (or its answer was broken);
//   - DEADLINE_EXCEEDED: the caller's deadline passed first. Deadlines are
//     measured on the steady clock, so a step of the wall clock changes
//     none;
//   - CANCELLED: the request was never sent: the connection's queue was
//     full, its peer was cut off (it broke a limit, transport_limits), or
//     a synchronous call was refused on a worker;
//   - TERMINATED: the request's connection was closed (its channel was
//     destroyed or closed: every call in flight ends at once, wherever it
//     is, and every later one at once too), its peer's end went away or
//     broke a limit and was cut off
//     ("Connection lost": ZeroMQ connects again by itself, but what was sent
//     on the old session is never answered), or its application was
//     terminated. So a call without a deadline lasts at most as long as its
//     connection.
//   The completion runs on a worker, with two exceptions. Calls ended by
//   terminate complete on the thread that called terminate, before it
//   returns. A call without a closure whose caller waits for it (a
//   synchronous call always, an asynchronous one when its caller already
//   waits as the outcome comes) is completed by the waiting thread itself:
//   the broker hands the outcome straight over, and no caller code runs
//   there. A synchronous call on a connection with nothing else to do goes
//   further: its thread sends it and reads its answer on the connection's
//   own socket (borrowed_connection.cpp), and gives the socket back to the
//   broker as soon as another call needs the connection.
//
// Bounds (transport_limits, set through application::options)
//   - Work queued for the workers is capped: a request that arrives beyond
//     the cap is answered SERVER_BUSY by the broker at once; completions are
//     never refused. Peer-facing sockets cap the size of a frame.
//
// terminate (also run by the application's destructor)
//   - completes every call still pending with TERMINATED, releasing every
//     thread that waits for one, then stops the broker and the workers and
//     waits for them; it must not run on a worker or the broker;
//   - afterwards every operation on the application, its channels or its
//     servers' reply paths throws zmq::error_t (ETERM); nothing is sent.

namespace zmqrpc {

// True on a worker thread of any application's transport.
bool on_worker_thread();

}  // namespace zmqrpc
