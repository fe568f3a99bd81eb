// Starts a program the way a desktop front end starts vorlane_tools: with a Node.js 'ipc' channel as
// its fourth descriptor (Node passes its number in NODE_CHANNEL_FD). Prints one JSON object with the
// exit status and every message object that arrived on the channel, in order.
//
// usage: node event_channel_parent.js <program> <working folder> [argument...]
'use strict';

const { spawn } = require('child_process');

const [program, cwd, ...args] = process.argv.slice(2);
const child = spawn(program, args, { cwd, stdio: ['ignore', 'pipe', 'pipe', 'ipc'] });

const messages = [];
let stdout = '';
let stderr = '';
let exit = null;
let disconnected = false;

child.on('message', (message) => messages.push(message));
child.stdout.on('data', (chunk) => { stdout += chunk; });
child.stderr.on('data', (chunk) => { stderr += chunk; });

function report() {
  // Messages still in flight arrive before the channel closes, so wait for both ends.
  if (exit === null || !disconnected) return;
  process.stdout.write(JSON.stringify({ ...exit, messages, stdout, stderr }));
}

child.on('disconnect', () => { disconnected = true; report(); });
child.on('close', (status, signal) => { exit = { status, signal }; report(); });
child.on('error', (error) => {
  process.stdout.write(JSON.stringify({ status: null, signal: null, error: String(error), messages }));
  process.exit(1);
});
