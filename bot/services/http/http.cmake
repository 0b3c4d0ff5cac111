# Sources of the HTTP request layer in botengine.
