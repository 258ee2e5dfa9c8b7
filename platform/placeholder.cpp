// Keeps the platform library non-empty before its first layer lands.
