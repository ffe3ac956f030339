// Anchor source of the game library; the folders add their objects.
