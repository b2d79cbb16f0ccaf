'use strict';
// HS256 JSON Web Tokens for the host's user token: the dev backend plays the host's identity
// provider too, so tests can ask for a token that expires within seconds.
const crypto = require('node:crypto');

function base64url(data) {
  return Buffer.from(data).toString('base64url');
}

function sign(claims, secret) {
  const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const payload = base64url(JSON.stringify(claims));
  const signature = crypto.createHmac('sha256', secret).update(`${header}.${payload}`).digest('base64url');
  return `${header}.${payload}.${signature}`;
}

function issue({ sub = 'dev-user', expiresIn = 3600, claims = {} } = {}, secret, now = Date.now()) {
  const iat = Math.floor(now / 1000);
  const exp = iat + expiresIn;
  return { token: sign({ sub, iat, exp, ...claims }, secret), exp };
}

function decodeSegment(segment) {
  const value = JSON.parse(Buffer.from(segment, 'base64url').toString('utf8'));
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error('not an object');
  return value;
}

// Answers { claims } for a valid token, { error } with the reason otherwise.
function verify(token, secret, now = Date.now()) {
  const parts = token.split('.');
  if (parts.length !== 3) return { error: `token has ${parts.length} segments, expected 3` };
  let header;
  let claims;
  try {
    header = decodeSegment(parts[0]);
    claims = decodeSegment(parts[1]);
  } catch {
    return { error: 'token segments are not base64url JSON objects' };
  }
  if (header.alg !== 'HS256') return { error: `token algorithm ${JSON.stringify(header.alg)} is not HS256` };
  const expected = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], 'base64url');
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    return { error: 'token signature does not verify' };
  }
  if (typeof claims.exp !== 'number') return { error: 'token has no numeric exp claim' };
  if (claims.exp * 1000 <= now) return { error: `token expired at ${new Date(claims.exp * 1000).toISOString()}` };
  return { claims };
}

module.exports = { sign, issue, verify };
