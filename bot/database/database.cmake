# Sources of the local-database layer (Firebird) in botengine.
