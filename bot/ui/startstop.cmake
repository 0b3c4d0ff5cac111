# Start and Stop, exit: sources of its own go here.
