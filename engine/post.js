// Runs inside the module factory once the bindings are registered: values the page reads as plain
// constants rather than as functions.
Module['onRuntimeInitialized'] = function () {
  for (const name of Module['__constantNames']()) Module[name] = Module['__constant'](name);
};
