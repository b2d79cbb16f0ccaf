#!/usr/bin/env node
'use strict';
// Command line of the dev backend; see README.md.
const fs = require('node:fs');
const { DevBackend, loadScenario } = require('./lib/backend');

const USAGE = `usage: node server.js [--port N] [--tls --cert FILE --key FILE] [--scenario FILE]
       [--app-key KEY] [--app-secret SECRET] [--jwt-secret SECRET] [--time-scale F]
       [--echo-user-messages] [--quiet]`;

function parseArgs(argv) {
  const options = {};
  const valueOf = (i, name) => {
    if (i + 1 >= argv.length) throw new Error(`${name} needs a value`);
    return argv[i + 1];
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    switch (arg) {
      case '--port': {
        const port = Number(valueOf(i, arg));
        if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`--port must be 0..65535, got ${argv[i + 1]}`);
        options.port = port;
        i += 1;
        break;
      }
      case '--tls': options.useTls = true; break;
      case '--cert': options.certFile = valueOf(i, arg); i += 1; break;
      case '--key': options.keyFile = valueOf(i, arg); i += 1; break;
      case '--scenario': options.scenarioFile = valueOf(i, arg); i += 1; break;
      case '--app-key': options.appKey = valueOf(i, arg); i += 1; break;
      case '--app-secret': options.appSecret = valueOf(i, arg); i += 1; break;
      case '--jwt-secret': options.jwtSecret = valueOf(i, arg); i += 1; break;
      case '--time-scale': {
        const scale = Number(valueOf(i, arg));
        if (!Number.isFinite(scale) || scale < 0) throw new Error(`--time-scale must be a number >= 0, got ${argv[i + 1]}`);
        options.timeScale = scale;
        i += 1;
        break;
      }
      case '--echo-user-messages': options.echoUserMessages = true; break;
      case '--quiet': options.quiet = true; break;
      case '--help': case '-h': process.stdout.write(`${USAGE}\n`); process.exit(0); break;
      default: throw new Error(`unknown argument ${arg}`);
    }
  }
  if (options.useTls) {
    if (!options.certFile || !options.keyFile) throw new Error('--tls needs --cert and --key');
    options.tls = { cert: fs.readFileSync(options.certFile), key: fs.readFileSync(options.keyFile) };
  } else if (options.certFile || options.keyFile) {
    throw new Error('--cert and --key need --tls');
  }
  if (options.scenarioFile) options.scenario = loadScenario(options.scenarioFile);
  delete options.useTls;
  delete options.certFile;
  delete options.keyFile;
  return options;
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    process.stderr.write(`dev-backend: ${error.message}\n${USAGE}\n`);
    process.exit(2);
  }
  const backend = new DevBackend(options);
  await backend.start();
  process.stdout.write(`dev-backend listening on 127.0.0.1:${backend.port}\n`);
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    backend.close().then(() => process.exit(0));
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((error) => {
  process.stderr.write(`dev-backend: ${error.message}\n`);
  process.exit(1);
});
