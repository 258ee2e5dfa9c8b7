// Keeps the test-peer library non-empty before the first peer lands.
