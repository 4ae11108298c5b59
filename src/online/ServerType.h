// ServerType: which cloud database the session opens (an authored setting
// of FireBaseController): Realese (0) the default database, TestServer (1)
// the test database. Any other value is refused when the core is created.
#pragma once

namespace online {

enum class ServerType : int { Realese = 0, TestServer = 1 };

}  // namespace online
