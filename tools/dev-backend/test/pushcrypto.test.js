'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const pushcrypto = require('../lib/pushcrypto');

// The same keys, vectors and texts on every run, so a tamper that lets some
// field through fails here every time rather than once in a few hundred runs.
function material(index) {
  const digest = (label) => crypto.createHash('sha256').update(`${label}-${index}`).digest();
  return { key: digest('key').toString('base64'), iv: digest('iv').subarray(0, 16).toString('base64') };
}

describe('push field encryption', () => {
  it('tampers every field so that it no longer decrypts, whatever its length, key and vector', () => {
    const tries = 20000;
    const decryptedAnyway = [];
    for (let index = 0; index < tries; index += 1) {
      const { key, iv } = material(index);
      const text = 'x'.repeat(index % 48);
      const field = pushcrypto.encrypt(text, key, iv);
      assert.equal(pushcrypto.decrypt(field, key, iv), text);
      try {
        pushcrypto.decrypt(pushcrypto.tamper(field), key, iv);
        decryptedAnyway.push({ index, length: text.length });
      } catch {
        // what a tampered field must do
      }
    }
    assert.deepEqual(decryptedAnyway.slice(0, 5), [], `${decryptedAnyway.length} of ${tries} tampered fields decrypted`);
  });
});
