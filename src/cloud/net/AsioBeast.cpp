// Asio's and Beast's own compiled code, built once for the whole project.
//
// Every target compiles with BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION (the top CMakeLists.txt), so the two
// libraries' non-template parts (Asio's reactor, scheduler and socket
// calls; Beast's HTTP parser, WebSocket handshake and deflate code) are
// declared in their headers and defined here instead of being compiled
// again in every source that includes them. Whatever uses Asio or Beast
// links quizmap_cloudnet.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
