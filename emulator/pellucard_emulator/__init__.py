"""Local contacts service: OAuth login endpoint, social API and admin interface."""
