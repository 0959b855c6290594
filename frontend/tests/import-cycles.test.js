import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync, existsSync } from 'node:fs';
import { join, dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'src');

function sourceFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return name.endsWith('.js') ? [path] : [];
  });
}

// Static imports and re-exports with a relative specifier; dynamic imports do not bind at load.
const IMPORT = /(?:^|[\s;])(?:import|export)\s+(?:[\w*\s{},$]*?\s+from\s+)?['"](\.{1,2}\/[^'"]+)['"]/g;

export function relativeImports(file) {
  const text = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\/|^\s*\/\/.*$/gm, '');
  return [...text.matchAll(IMPORT)].map((m) => resolve(dirname(file), m[1])).filter((path) => path.endsWith('.js') && existsSync(path));
}

// Every cycle once, as the path of files from its first member back to it.
export function findCycles(graph) {
  const cycles = [];
  const seen = new Set();
  const index = new Map();
  const onStack = [];
  const visit = (node) => {
    index.set(node, onStack.length);
    onStack.push(node);
    for (const next of graph.get(node) ?? []) {
      if (index.has(next)) {
        const cycle = onStack.slice(index.get(next));
        const key = [...cycle].sort().join('\n');
        if (!seen.has(key)) {
          seen.add(key);
          cycles.push([...cycle, next]);
        }
      } else if (!visited.has(next)) {
        visit(next);
      }
    }
    onStack.pop();
    index.delete(node);
    visited.add(node);
  };
  const visited = new Set();
  for (const node of graph.keys()) if (!visited.has(node)) visit(node);
  return cycles;
}

test('the finder names a loop and passes a chain', () => {
  const loop = new Map([
    ['a', ['b']],
    ['b', ['c']],
    ['c', ['a']],
  ]);
  assert.deepEqual(findCycles(loop), [['a', 'b', 'c', 'a']]);
  const chain = new Map([
    ['a', ['b', 'c']],
    ['b', ['c']],
    ['c', []],
  ]);
  assert.deepEqual(findCycles(chain), []);
});

test('the modules of the front end import each other in one direction', () => {
  const graph = new Map(sourceFiles(SRC).map((file) => [file, relativeImports(file)]));
  assert.ok(graph.size > 50, 'the sources were found');
  const cycles = findCycles(graph).map((cycle) => cycle.map((file) => relative(SRC, file)).join(' -> '));
  assert.deepEqual(cycles, [], `import cycles:\n${cycles.join('\n')}`);
});
