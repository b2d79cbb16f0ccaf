'use strict';
// Small strict shape checker for the JSON bodies the client sends. Every problem is reported with
// its path (e.g. "body.button.button_type") so a failing client test reads what was wrong.

const str = { kind: 'string' };
const bool = { kind: 'boolean' };
const int = { kind: 'integer' };
const num = { kind: 'number' };
const any = { kind: 'any' };

function text(pattern) {
  return { kind: 'string', pattern };
}

function oneOf(...values) {
  return { kind: 'enum', values };
}

function arrayOf(item) {
  return { kind: 'array', item };
}

function mapOf(value) {
  return { kind: 'map', value };
}

function optional(schema) {
  return { ...schema, optional: true };
}

// A closed object: listed keys only. Optional keys may be left out but never sent as null,
// because the client's encoders leave absent optionals out.
function object(fields) {
  return { kind: 'object', fields };
}

function typeName(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

function check(value, schema, path, problems) {
  switch (schema.kind) {
    case 'any':
      return;
    case 'string':
      if (typeof value !== 'string') problems.push(`${path} must be a string, got ${typeName(value)}`);
      else if (schema.pattern && !schema.pattern.test(value)) problems.push(`${path} must match ${schema.pattern}, got ${JSON.stringify(value)}`);
      return;
    case 'boolean':
      if (typeof value !== 'boolean') problems.push(`${path} must be a boolean, got ${typeName(value)}`);
      return;
    case 'integer':
      if (!Number.isInteger(value)) problems.push(`${path} must be an integer, got ${JSON.stringify(value)}`);
      return;
    case 'number':
      if (typeof value !== 'number') problems.push(`${path} must be a number, got ${typeName(value)}`);
      return;
    case 'enum':
      if (!schema.values.includes(value)) {
        problems.push(`${path} must be one of ${schema.values.map((v) => JSON.stringify(v)).join(', ')}, got ${JSON.stringify(value)}`);
      }
      return;
    case 'array':
      if (!Array.isArray(value)) {
        problems.push(`${path} must be an array, got ${typeName(value)}`);
        return;
      }
      value.forEach((item, i) => check(item, schema.item, `${path}[${i}]`, problems));
      return;
    case 'map':
      if (typeName(value) !== 'object') {
        problems.push(`${path} must be an object, got ${typeName(value)}`);
        return;
      }
      for (const [key, item] of Object.entries(value)) check(item, schema.value, `${path}.${key}`, problems);
      return;
    case 'object':
      checkObject(value, schema, path, problems);
      return;
    default:
      throw new Error(`unknown schema kind ${schema.kind}`);
  }
}

function checkObject(value, schema, path, problems) {
  if (typeName(value) !== 'object') {
    problems.push(`${path} must be an object, got ${typeName(value)}`);
    return;
  }
  for (const [key, field] of Object.entries(schema.fields)) {
    if (!(key in value)) {
      if (!field.optional) problems.push(`${path}.${key} is missing`);
    } else if (value[key] === null) {
      problems.push(field.optional ? `${path}.${key} is null; leave it out instead` : `${path}.${key} is null`);
    } else {
      check(value[key], field, `${path}.${key}`, problems);
    }
  }
  for (const key of Object.keys(value)) {
    if (!(key in schema.fields)) problems.push(`${path}.${key} is not an expected key`);
  }
}

// Returns the list of problems; empty when the value has the shape.
function validate(value, schema, path = 'body') {
  const problems = [];
  check(value, schema, path, problems);
  return problems;
}

module.exports = { str, bool, int, num, any, text, oneOf, arrayOf, mapOf, optional, object, validate };
