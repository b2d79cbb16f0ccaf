'use strict';
// AES-256-CBC with PKCS#7 padding for the fields of push payloads, keyed by what the
// notification-services registration handed to the device.
const crypto = require('node:crypto');

function newKeyMaterial() {
  return {
    encryptionKey: crypto.randomBytes(32).toString('base64'),
    encryptionIV: crypto.randomBytes(16).toString('base64'),
  };
}

function encrypt(text, keyBase64, ivBase64) {
  const cipher = crypto.createCipheriv('aes-256-cbc', Buffer.from(keyBase64, 'base64'), Buffer.from(ivBase64, 'base64'));
  return Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]).toString('base64');
}

function decrypt(cipherBase64, keyBase64, ivBase64) {
  const decipher = crypto.createDecipheriv('aes-256-cbc', Buffer.from(keyBase64, 'base64'), Buffer.from(ivBase64, 'base64'));
  return Buffer.concat([decipher.update(Buffer.from(cipherBase64, 'base64')), decipher.final()]).toString('utf8');
}

const BLOCK = 16;

// Corrupts a field so that decrypting it always fails. A bit flipped in the
// block before the last flips the same bit of the padding's last byte: with
// the top bit set it is 129 or more, which no padding is. A one-block field
// has no block before its last, so it loses a byte and is no longer a whole
// number of blocks.
function tamper(cipherBase64) {
  const bytes = Buffer.from(cipherBase64, 'base64');
  if (bytes.length < 2 * BLOCK) return bytes.subarray(0, bytes.length - 1).toString('base64');
  bytes[bytes.length - BLOCK - 1] ^= 0x80;
  return bytes.toString('base64');
}

module.exports = { newKeyMaterial, encrypt, decrypt, tamper };
