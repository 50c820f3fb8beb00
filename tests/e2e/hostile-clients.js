'use strict';
// Other programs on the machine, without the cookie: `dripping` connections
// that send a byte every 2 s and `endless` ones whose request line never
// ends, each opened again when the host drops it, until stop().
const net = require('node:net');

function startHostileClients(port, { dripping, endless }) {
  const sockets = new Set();
  let attacking = true;
  const open = () => {
    const socket = net.connect(Number(port), '127.0.0.1');
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
    sockets.add(socket);
    return socket;
  };
  const drippers = () => [...sockets].filter((s) => !s.endless).length;
  for (let i = 0; i < dripping; i++) open();
  const drip = setInterval(() => {
    for (const socket of sockets) if (!socket.endless) socket.write('G');
    while (attacking && drippers() < dripping) open();
  }, 2000);
  const flood = () => {
    if (!attacking) return;
    const socket = open();
    socket.endless = true;
    const line = Buffer.alloc(4096, 'a');
    const pump = () => { while (attacking && socket.write(line)) { /* until the buffer is full */ } };
    socket.on('drain', pump);
    socket.on('close', flood);
    pump();
  };
  for (let i = 0; i < endless; i++) flood();
  return {
    stop() {
      attacking = false;
      clearInterval(drip);
      for (const socket of sockets) socket.destroy();
    },
  };
}

module.exports = { startHostileClients };
