// Fails on purpose: the harness must report it.
throw new Error('thrown on purpose');
