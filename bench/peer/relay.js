// The peer of the side-by-side benchmark: a plain room relay on a general
// room framework. Rooms of five ("quiz", filtered by the driver's group so
// one driver process fills each room); every "answer" a player sends goes
// to the other four, and the sender gets an "ack" after the broadcast
// (the counterpart of a write's acknowledgement). No state, no schema.
// usage: node relay.js PORT   (prints "listening PORT" when ready)
const { Server, Room } = require("colyseus");

class QuizRoom extends Room {
  onCreate() {
    this.maxClients = 5;
    this.onMessage("answer", (client, message) => {
      this.broadcast("answer", message, { except: client });
      client.send("ack", message.id);
    });
  }
}

const port = Number(process.argv[2] || 2567);
const server = new Server({ greet: false });
server.define("quiz", QuizRoom).filterBy(["group"]);
server.listen(port, "127.0.0.1").then(() => console.log(`listening ${port}`));
process.on("SIGTERM", () => server.gracefullyShutdown(false).then(() => process.exit(0)));
